# Firebird 3 from Debian ships no pkg-config or CMake files: find the headers and libraries by hand.
find_path(Firebird_INCLUDE_DIR ibase.h)
find_library(Firebird_CLIENT_LIBRARY NAMES fbclient)
find_library(Firebird_IBUTIL_LIBRARY NAMES ib_util PATHS /usr/lib/x86_64-linux-gnu/firebird/3.0/lib)
find_path(Firebird_SYSTEM_ROOT firebird.msg PATHS /usr/lib/x86_64-linux-gnu/firebird/3.0 NO_DEFAULT_PATH)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird REQUIRED_VARS Firebird_INCLUDE_DIR Firebird_CLIENT_LIBRARY
                                  Firebird_IBUTIL_LIBRARY Firebird_SYSTEM_ROOT)

if(Firebird_FOUND AND NOT TARGET Firebird::fbclient)
    add_library(Firebird::fbclient UNKNOWN IMPORTED)
    set_target_properties(Firebird::fbclient PROPERTIES IMPORTED_LOCATION ${Firebird_CLIENT_LIBRARY}
                                                        INTERFACE_INCLUDE_DIRECTORIES ${Firebird_INCLUDE_DIR})
    add_library(Firebird::ib_util UNKNOWN IMPORTED)
    set_target_properties(Firebird::ib_util PROPERTIES IMPORTED_LOCATION ${Firebird_IBUTIL_LIBRARY}
                                                       INTERFACE_INCLUDE_DIRECTORIES ${Firebird_INCLUDE_DIR})
endif()
