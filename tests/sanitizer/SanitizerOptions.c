/* The sanitizers' defaults for every program of the sanitizer build. */

#define KAD_DEFAULT_OPTIONS __attribute__((used, visibility("default")))

KAD_DEFAULT_OPTIONS const char* __asan_default_options(void)
{
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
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
