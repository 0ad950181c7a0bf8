// What the window's scheduler needs of one conversion: start, pause, resume, cancel, its progress entry (status,
// batch ID), its clip's seconds and its reports. XQVanoFileConverterConversion is the one over a file
// converter; tests script their own.
#pragma once

#include <QObject>
#include <QUrl>
#include <memory>
#include <mutex>

#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"

class XQVanoConversion;

// Hears a conversion's reports, on the main thread.
class XQVanoConversionListener {
public:
    virtual ~XQVanoConversionListener() = default;
    virtual void conversionSetProgressValue(XQVanoConversion* conversion, float value) = 0;
    // The conversion ended (status 2 or 3). A conversion cancelled before it started reports nothing.
    virtual void conversionFinished(XQVanoConversion* conversion) = 0;
};

class XQVanoConversion {
public:
    virtual ~XQVanoConversion() = default;

    // Starts, or resumes a run already under way. Runs on the window's work queue.
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;

    // The entry the progress list shows; its status and batch ID are the conversion's.
    virtual std::shared_ptr<XQVanoBatchItemProgress> entry() const = 0;
    int status() const { return entry()->status(); }
    QUuid batchID() const { return entry()->batchID(); }
    // The seconds of the clip it converts (0 when unknown), and where its output goes.
    virtual double seconds() const = 0;
    virtual QUrl destinationURL() const = 0;
    // What the conversion slots are taken for; it gives its slot back when it goes.
    virtual const QObject* slotHolder() const = 0;
    // Held weakly; the listener outlives the conversions it hears.
    virtual void setListener(XQVanoConversionListener* listener) = 0;
};

using XQVanoConversionPtr = std::shared_ptr<XQVanoConversion>;

// A file converter as the scheduler sees it; it is the converter's delegate and passes its reports on.
class XQVanoFileConverterConversion : public XQVanoConversion, public XQVanoConverterDelegate {
public:
    explicit XQVanoFileConverterConversion(XQVanoFileConverterPtr converter);
    ~XQVanoFileConverterConversion() override;

    const XQVanoFileConverterPtr& fileConverter() const { return converter_; }

    void start() override { converter_->start(); }
    void pause() override { converter_->pause(); }
    void resume() override { converter_->resume(); }
    void cancel() override { converter_->cancel(); }
    std::shared_ptr<XQVanoBatchItemProgress> entry() const override { return converter_; }
    double seconds() const override;
    QUrl destinationURL() const override { return converter_->destinationURL(); }
    const QObject* slotHolder() const override { return converter_.get(); }
    void setListener(XQVanoConversionListener* listener) override { listener_ = listener; }

    void fileConverterSetProgressValue(XQVanoFileConverter* converter, float value) override;
    void fileConverterFinishedWriting(XQVanoFileConverter* converter) override;

private:
    XQVanoFileConverterPtr converter_;
    XQVanoConversionListener* listener_ = nullptr;
};
