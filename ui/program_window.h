#pragma once

#include <QDialog>

namespace zant::ui {

// What every window of the program has in common: a title bar without a
// system menu or close, minimise and maximise buttons; close requests from
// the window manager, Alt+F4 and Esc are ignored, so the only ways on are
// the window's own buttons; centred on the screen, frame included, when first
// shown. The windows other than the question window are dialogs: no
// task-bar button.
class ProgramWindow : public QDialog
{
public:
    enum class Border
    {
        Fixed,
        Sizable
    };

    // The client area is given in twips.
    ProgramWindow(QStringView name, const QString &caption, int width, int height,
                  Border border = Border::Fixed);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    Border m_border;
    bool m_placed = false;
};

} // namespace zant::ui
