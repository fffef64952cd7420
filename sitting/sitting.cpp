/*
 * Turns a sitting's outcome into the texts of a results file and writes it to the account's state
 * folder, which is made first. A folder that cannot be made ends the call before any writing.
 */
#include "sitting.h"

#include "base/text.h"
#include "records/results_file.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace zant {

Sitting::~Sitting() = default;

QString scoreText(std::optional<int> score)
{
    // A score of 0 gives "0"; only a missing score gives the empty text.
    return score ? QString::number(*score) : QString();
}

QString resultsStateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // As the XDG base directories say: a relative value is ignored.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + u"/.local/state"_s;
    return state + u"/zant-test"_s;
}

Expected<QString> keepInStateFolder(const QString &surname, const SittingOutcome &outcome)
{
    const QString folder = resultsStateFolder();
    if (!QDir().mkpath(folder))
        return Failure{u"Не удалось создать папку «%1»."_s.arg(shownPath(folder))};
    return writeResultsFile(folder, surname, scoreText(outcome.score),
                            QString::number(outcome.grade));
}

} // namespace zant
