// The window's file picker: a file dialog, modal to the window, that answers when the user closes it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"

class XQVanoFileDialogPicker : public XQVanoFilePicker {
public:
    // The dialog opens over the window; without one (or once it has gone) it is modal to the application.
    explicit XQVanoFileDialogPicker(QWidget* window) : window_(window) {}
    void chooseURLs(const Options& options, Completion completion) override;

private:
    QPointer<QWidget> window_;
};
