#pragma once

#include <QStringView>

namespace zant {

// How many entries the question bank holds: questions.tsv has exactly this
// many lines, and bankgen refuses any other number.
inline constexpr int kBankSize = 112;

// The most questions a test on the compiled-in bank may have. The first draw
// picks one of the positions 0 to the bank's size - 1, which is where the draw
// counter starts, and a test asks one question fewer than its bank holds.
inline constexpr int kMaxQuestionCount = kBankSize - 1;

// The most entries a bank file may hold.
inline constexpr int kMostBankFileEntries = 10'000;

// The name of the compiled-in bank in the attempt journal; a bank file is
// named there by its file name.
inline constexpr QStringView kBuiltInBankName = u"built-in";

} // namespace zant
