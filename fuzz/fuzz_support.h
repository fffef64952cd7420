#pragma once

// What the fuzz targets share: turning the fuzzer's bytes into text, and a
// check that stops the run loudly, so that both libFuzzer and the corpus
// replay see a broken property as a crash.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zant::fuzz {

// The first byte picks how the rest is read: as UTF-8 (what a keyboard or a
// file gives) or as raw UTF-16 code units, which also reach lone surrogates
// and every code unit a paste could bring.
inline QString textFrom(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const auto restSize = static_cast<qsizetype>(size - 1);
    if ((data[0] & 1) == 0)
        return QString::fromUtf8(rest, restSize);
    QString text(restSize / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<unsigned char>(rest[2 * i]);
        const auto high = static_cast<unsigned char>(rest[2 * i + 1]);
        text[i] = QChar(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

[[noreturn]] inline void fail(const char *property, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}

} // namespace zant::fuzz

#define ZANT_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::zant::fuzz::fail(#condition, __FILE__, __LINE__);                                    \
    } while (false)
