// A conversion for the window's tests: its start shows it converting, and the test reports its progress and end.
#pragma once

#include <QObject>
#include <QUrl>
#include <memory>

#include "Vano/MainWindow/Core/XQVanoConversion.h"

namespace FakePorts {

// Stands in for a real conversion so that a test decides when each thing happens. Starting,
// pausing and cancelling only count the calls, and starting also marks the progress item as
// converting; none of them reaches the listener. The listener hears something only from report()
// and finish(), which use it unchecked, so setListener() must have been called with a live
// listener before either.
class ScriptedConversion : public QObject, public XQVanoConversion {
public:
    explicit ScriptedConversion(double seconds, QUrl destination = QUrl::fromLocalFile("/out/a.mov"))
        : seconds_(seconds), destination_(std::move(destination)) {}

    void start() override {
        ++starts;
        item_->setStatus(int(XQVanoConverterStatus::converting));
    }
    void pause() override { ++pauses; }
    void resume() override {}
    void cancel() override { ++cancels; }
    std::shared_ptr<XQVanoBatchItemProgress> entry() const override { return item_; }
    double seconds() const override { return seconds_; }
    QUrl destinationURL() const override { return destination_; }
    const QObject* slotHolder() const override { return this; }
    void setListener(XQVanoConversionListener* listener) override { listener_ = listener; }

    void report(float value) { listener_->conversionSetProgressValue(this, value); }
    // The status and any error are put on the item before the listener is told, so a listener that
    // reads entry() in its callback finds the final state. With an empty text no error is set,
    // whatever the status.
    void finish(int status = int(XQVanoConverterStatus::finished), const QString& error = {}) {
        item_->setStatus(status);
        if (!error.isEmpty()) item_->setError(Platform::makeError("XQVanoBatchFatal", -11, error));
        listener_->conversionFinished(this);
    }
    int status() const { return item_->status(); }

    int starts = 0;
    int pauses = 0;
    int cancels = 0;

private:
    std::shared_ptr<XQVanoGenericItemProgress> item_ = std::make_shared<XQVanoGenericItemProgress>();
    double seconds_;
    QUrl destination_;
    XQVanoConversionListener* listener_ = nullptr;
};

using ScriptedConversionPtr = std::shared_ptr<ScriptedConversion>;

}  // namespace FakePorts
