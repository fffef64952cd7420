/*
 * Encodes prefix, text and line break into one UTF-8 buffer before the one fwrite call.
 */
#include "standard_error.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace zant {

void sayOnStandardError(const QString &line)
{
    const QByteArray bytes = (u"zant-test: "_s + line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

} // namespace zant
