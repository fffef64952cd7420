zant_add_test(tst_question_data SOURCES tst_question_data.cpp LIBS zant::question_data)
zant_add_test(tst_bank_content SOURCES tst_bank_content.cpp LIBS zant::engine)
