#pragma once

#include "question_bank.h"

namespace zant {

// Appends the 112 entries of the compiled-in question content to the bank, in
// index order: entry 0 first. The texts are static data built from
// questions.tsv when the program is built; nothing is read at run time.
void buildQuestionBank(QuestionBank &bank);

// The compiled-in bank's identity in the attempt journal: the hex SHA-256 (64
// lower-case digits) of questions.tsv's bytes, its canonical TSV form,
// computed when the program is built.
QString builtInBankSha256();

} // namespace zant
