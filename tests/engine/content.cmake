zant_add_test(tst_question_data SOURCES tst_question_data.cpp LIBS zant::question_data)
zant_add_test(tst_bank_content SOURCES tst_bank_content.cpp LIBS zant::engine)

# The form of the options must not give the right answer away: check_cues.py
# fails when a rule that reads only the form picks the key too often. The
# fixture, four entries whose keys are far longer than their distractors, must
# make it fail, so that a check that can no longer fail shows up here.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME check_cues
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/engine/check_cues.py --check
            ${PROJECT_SOURCE_DIR}/engine/questions.tsv)
# Exit status 1 with the longest-option rule named, not a crash.
add_test(NAME check_cues_fails_on_long_keys
    COMMAND sh -c [=[out=$("$0" "$1" --check "$2"); test $? -eq 1 && printf '%s\n' "$out" | grep -q '^over the limit: longest,']=]
            $<TARGET_FILE:Python3::Interpreter> ${PROJECT_SOURCE_DIR}/engine/check_cues.py
            ${CMAKE_CURRENT_SOURCE_DIR}/cue_fixture_long_keys.tsv)
