#pragma once

#include "question_bank.h"

#include <QList>
#include <QString>

namespace zant {

// How far the form of the options gives the right answer away: the rules of
// bank/check_cues.py, each of which looks only at the texts of an entry and
// picks one option, several tied ones, or none. The two must give the same
// figures; tst_bank_files compares them over the real bank.

struct CueFigure
{
    QString rule;       // the script's name of the rule, in English
    QString title;      // the same in Russian, as zant-test-bank prints it
    int strict = 0;     // entries where the rule picks the key alone
    double split = 0.0; // with credit 1/k where the key is among k tied picks
};

struct CueFigures
{
    QList<CueFigure> rules;
    int keyStrictlyLongest = 0;
    qsizetype entryCount = 0;
    // The most entries in which the key may be strictly the longest: 30 of
    // 112, scaled to the bank's size as the script does.
    int longestLimit = 0;

    // Whether a rule picks the key in more than 30 % of the entries, alone or
    // with the credit for ties.
    bool isOverLimit(const CueFigure &figure) const;
};

CueFigures measureCues(const QList<BankEntry> &entries);

// One entry giving away another's key, found by the cross-entry rules of
// check_cues.py, which must find the same: the entries whose texts give the
// cue (sources) and the entry whose key they give away, as 0-based indexes.
struct CrossCue
{
    QString rule;  // the script's name of the rule, in English
    QString title; // the same in Russian
    QList<qsizetype> sources;
    qsizetype entry = -1;

    friend bool operator==(const CrossCue &, const CrossCue &) = default;
};

// In the script's order: by rule, then by the entry given away, then by
// its sources.
QList<CrossCue> findCrossCues(const QList<BankEntry> &entries);

} // namespace zant
