zant_add_test(tst_question_data SOURCES tst_question_data.cpp LIBS zant::question_data)
zant_add_test(tst_bank_content SOURCES tst_bank_content.cpp LIBS zant::engine)
# The hash the build computed is checked against the file itself.
target_compile_definitions(tst_bank_content PRIVATE
    ZANT_QUESTIONS_TSV="${PROJECT_SOURCE_DIR}/engine/questions.tsv")
