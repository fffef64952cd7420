#pragma once

namespace zant {

// How many entries the question bank holds: questions.tsv has exactly this
// many lines, and bankgen refuses any other number.
inline constexpr int kBankSize = 112;

// The most questions a test may have. The first draw picks one of the
// positions 0 to kBankSize - 1, which is where the draw counter starts, and
// a test asks one question fewer than the bank holds.
inline constexpr int kMaxQuestionCount = kBankSize - 1;

} // namespace zant
