// zant-test-setup as the classroom seat's build has it: it records the
// classroom server in the installation file and does nothing else. The
// server's set-up, a bank of one's own and the password records are the
// teacher's tool's (it carries the bank); the seat never holds them.

#include "admin/installation.h"
#include "base/text.h"
#include "server_setup_tool.h"
#include "setup_tool.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QString usage()
{
    return u"Использование: zant-test-setup [--system | --config ФАЙЛ] --server СТРОКА\n"
           u"\n"
           u"Записывает в файл установки программы «Тест ЗАНТ 2008» на месте класса\n"
           u"сервер теста: строку соединения с базой данных PostgreSQL, которую\n"
           u"напечатал zant-test-setup --create-server на компьютере преподавателя\n"
           u"(последняя строка, «server: СТРОКА»). Остальные ключи файла остаются как\n"
           u"были. Программа места проводит тест только на этом сервере: в ней нет\n"
           u"банка вопросов, и сама она ничего не оценивает.\n"
           u"\n"
           u"Параметры:\n"
           u"  --server СТРОКА       строка соединения с сервером теста (libpq)\n"
           u"  --system              общий файл установки для всех пользователей,\n"
           u"                        %1, режим 0644; нужны права root\n"
           u"  --config ФАЙЛ         куда записать файл установки\n"
           u"                        (по умолчанию %2)\n"
           u"  --help                эта справка\n"
           u"\n"
           u"Создание сервера (--create-server), свой банк (--bank), пароли и папки\n"
           u"задаёт zant-test-setup на компьютере преподавателя (пакет zant-test-teacher).\n"_s.arg(
               zant::systemInstallationFile(),
               zant::shownPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                               u'/' + zant::kInstallationFileName));
}

} // namespace

int zant::setup::runSeatSetup(const QStringList &arguments, QIODevice &out, QIODevice &err)
{
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        out.write(usage().toUtf8());
        return 0;
    }
    if (!arguments.contains(u"--server"_s) && !arguments.contains(u"--create-server"_s)) {
        err.write(u"zant-test-setup: на месте класса задаётся только сервер теста: "
                  u"zant-test-setup --system --server СТРОКА. Справка: zant-test-setup --help\n"_s
                      .toUtf8());
        return 2;
    }
    // No secret is asked for here: the server holds the records.
    return zant::setup::runServerSetup(
        arguments,
        [](zant::SecretBytes &, zant::SecretBytes &, zant::SecretBytes &) {
            return zant::Expected<>{};
        },
        out, err);
}
