# Tests of the administration library and the setup tool.
zant_add_test(tst_password_record SOURCES tst_password_record.cpp record_cost.h LIBS zant::admin)
zant_add_test(tst_access_gate SOURCES tst_access_gate.cpp LIBS zant::admin)
zant_add_test(tst_checks SOURCES tst_checks.cpp LIBS zant::admin)
zant_add_test(tst_installation SOURCES tst_installation.cpp file_mode.h LIBS zant::admin)
zant_add_test(tst_password_change SOURCES tst_password_change.cpp LIBS zant::admin)
zant_add_test(tst_setup_tool SOURCES tst_setup_tool.cpp LIBS zant::admin zant::records)
# The tool under test is the one just built.
target_compile_definitions(tst_setup_tool PRIVATE
    ZANT_SETUP_TOOL="$<TARGET_FILE:zant-test-setup>")
add_dependencies(tst_setup_tool zant-test-setup)
