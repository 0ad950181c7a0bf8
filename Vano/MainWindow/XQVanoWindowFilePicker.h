// The main window's file picker: the file dialog over the window, which is known only once the window is built
// over a controller that already holds the picker.
#pragma once

#include <QPointer>
#include <QWidget>

#include "Vano/MainWindow/XQVanoFileDialogPicker.h"

class XQVanoWindowFilePicker : public XQVanoFilePicker {
public:
    void setWindow(QWidget* window) { window_ = window; }
    void chooseURLs(const Options& options, Completion completion) override {
        XQVanoFileDialogPicker(window_).chooseURLs(options, std::move(completion));
    }

private:
    QPointer<QWidget> window_;
};
