#pragma once

#include "question_bank.h"

namespace zant {

// Appends the 112 entries of the compiled-in question content to the bank, in
// index order: entry 0 first. The texts are static data built from
// questions.tsv when the program is built; nothing is read at run time.
void buildQuestionBank(QuestionBank &bank);

} // namespace zant
