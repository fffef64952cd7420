#include "save_file.h"

#include <cerrno>
#include <unistd.h>

namespace zant {

QString CommitWhole(QSaveFile &file, QByteArrayView bytes)
{
    // The bytes sit in QFileDevice's buffer until flushed, and Qt 6.4's
    // commit() renames the file even when that last flush fails (a full
    // disk), and ignores a failed sync too: both are checked here first.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (::fdatasync(file.handle()) != 0) {
        const QString reason = qt_error_string(errno);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace zant
