# The question content: questions.tsv is checked and turned into C++ by
# bankgen at build time, so a malformed entry fails the build and the program
# carries the texts as static data.

# The reader of question data, shared by bankgen and the tests.
add_library(zant_question_data STATIC question_data.cpp question_data.h)
add_library(zant::question_data ALIAS zant_question_data)
target_include_directories(zant_question_data PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zant_question_data PUBLIC Qt6::Core PRIVATE zant::base zant::common)

add_executable(bankgen bankgen/bankgen.cpp)
target_link_libraries(bankgen PRIVATE zant::question_data zant::base Qt6::Core zant::common)

set(ZANT_BANK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/bank_content.cpp)
add_custom_command(
    OUTPUT ${ZANT_BANK_SOURCE}
    COMMAND bankgen ${CMAKE_CURRENT_SOURCE_DIR}/questions.tsv ${ZANT_BANK_SOURCE}
    DEPENDS bankgen ${CMAKE_CURRENT_SOURCE_DIR}/questions.tsv
    COMMENT "Checking questions.tsv and generating the question bank"
    VERBATIM)
target_sources(zant_engine PRIVATE ${ZANT_BANK_SOURCE} bank_content.h)
