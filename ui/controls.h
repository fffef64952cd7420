#pragma once

#include "geometry.h"

#include <QString>
#include <Qt>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zant::ui {

// The caption of every window's OK button.
inline const QString kOkCaption = QStringLiteral("&OK");

// Controls as the windows describe them: placed in twips, in the windows'
// font unless a window says otherwise.
QLabel *makeLabel(QWidget *window, const Place &place, const QString &text,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

enum class Entry
{
    Plain,
    Centred,
    Masked
};
QLineEdit *makeEntry(QWidget *window, const Place &place, Entry kind, const QString &text = {});

enum class Default
{
    Yes,
    No
};
QPushButton *makeButton(QWidget *window, const Place &place, const QString &caption,
                        Default isDefault);

} // namespace zant::ui
