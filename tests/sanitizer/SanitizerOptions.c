/* The sanitizers' defaults for every program of the sanitizer build. */

#define KAD_DEFAULT_OPTIONS __attribute__((used, visibility("default")))

/* intercept_tls_get_addr=0: the runtime of GCC 12 takes a dynamic TLS block that happens to start at a
   given page offset for one with a glibc 2.19 header, reads a bogus range from it, and the leak check at
   exit then dies ("Tracer caught signal 11"). Without the interception the leak check still scans the
   threads' static TLS; only that of the modules loaded later (the engine's, Qt's plugins) is left out. */
KAD_DEFAULT_OPTIONS const char* __asan_default_options(void)
{
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:"
           "intercept_tls_get_addr=0";
}

KAD_DEFAULT_OPTIONS const char* __ubsan_default_options(void)
{
    return "print_stacktrace=1:halt_on_error=1";
}

/* Leaks at exit of the libraries we load (the Firebird engine, Qt, fontconfig) are theirs, not ours. */
KAD_DEFAULT_OPTIONS const char* __lsan_default_options(void)
{
    return "suppressions=" KAD_LSAN_SUPPRESSIONS;
}
