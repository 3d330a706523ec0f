#pragma once

#include <QString>

class ListModel;
class QAction;
class QDialog;
class QIcon;
class QTableView;
class QToolButton;
class QWidget;

// The look the four list grids share: read-only, alternate rows tinted, fixed row heights (so that
// a long list opens and scrolls at once), the model's columns and widths, a pop-up menu with
// "Marcar Todos" and "Desmarcar Todos". The tick column, when there is one, draws check boxes.
namespace ListGrid {

struct Menu {
    QAction* marcarTodos = nullptr;
    QAction* desmarcarTodos = nullptr;
};

// Sets `view` up over `model`; `checkColumn` is the tick column or -1.
Menu setUp(QTableView& view, ListModel& model, int checkColumn);

// The frame of every list window: `caption`, a fixed single border with only the close button,
// a client area of `width` x `height`.
void setUpWindow(QDialog& window, const QString& caption, int width, int height);

// Makes the view's current cell `row` (first data column) and shows it; -1 leaves it.
void makeCurrent(QTableView& view, int row, int column);

enum class Picture { Email, Sms, WhatsApp };

// A flat button with its picture above a red bold caption.
QToolButton* sendButton(QWidget* parent, const QString& caption, const QString& hint, Picture picture,
                        int width, int height);

// The picture of a send button, drawn here so it scales with the screen.
QIcon picture(Picture picture);

} // namespace ListGrid
