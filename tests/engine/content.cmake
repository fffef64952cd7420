zant_add_test(tst_question_data SOURCES tst_question_data.cpp LIBS zant::question_data)
