# The private engine root beside the programs: its own firebird.conf that lets the engine load
# external functions from our UDF folder and the system one, and a real copy of the intl module
# (a symbolic link is not followed by the engine's module loader).
set(KAD_UDF_DIR ${KAD_ENGINE_ROOT}/UDF)
set(KAD_SYSTEM_UDF_DIR ${Firebird_SYSTEM_ROOT}/UDF)
file(MAKE_DIRECTORY ${KAD_UDF_DIR} ${KAD_ENGINE_ROOT}/intl)
# The programs write the conf again for the folder they run from (fb::prepareEngineRoot), with this same text
# while they run from here; it is written here too for what runs before them (scripts/fbserver.sh).
file(WRITE ${KAD_ENGINE_ROOT}/firebird.conf
     "# The engine root of the Kadrelio programs, written for the folder they run from.\n"
     "UdfAccess = Restrict ${KAD_UDF_DIR};${KAD_SYSTEM_UDF_DIR}\n")
file(COPY ${Firebird_SYSTEM_ROOT}/intl/libfbintl.so ${Firebird_SYSTEM_ROOT}/intl/fbintl.conf
     DESTINATION ${KAD_ENGINE_ROOT}/intl FOLLOW_SYMLINK_CHAIN)
# The dialogs' start folders of the program folder.
foreach(folder Sauvegardes Fiches "Mise à Jour Base" XLS Images Scripts)
    file(MAKE_DIRECTORY "${KAD_BIN_DIR}/${folder}")
endforeach()
