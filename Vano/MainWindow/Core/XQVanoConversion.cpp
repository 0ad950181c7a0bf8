/*
 * Passes a file converter's delegate reports on to the listener, naming itself as the sender, and
 * drops them while no listener is set.
 */
#include "Vano/MainWindow/Core/XQVanoConversion.h"

#include "Vano/Pipeline/XQVanoBatchProgressTotals.h"

XQVanoFileConverterConversion::XQVanoFileConverterConversion(XQVanoFileConverterPtr converter)
    : converter_(std::move(converter)) {
    converter_->setDelegate(this);
}

XQVanoFileConverterConversion::~XQVanoFileConverterConversion() {
    // Another delegate may have been set since; that one is left alone, and the converter keeps no
    // pointer to this object.
    if (converter_->delegate() == this) converter_->setDelegate(nullptr);
}

double XQVanoFileConverterConversion::seconds() const {
    return XQVanoBatchProgressTotals::durationSeconds(converter_->sourceClip());
}

void XQVanoFileConverterConversion::fileConverterSetProgressValue(XQVanoFileConverter*, float value) {
    if (listener_) listener_->conversionSetProgressValue(this, value);
}

void XQVanoFileConverterConversion::fileConverterFinishedWriting(XQVanoFileConverter*) {
    if (listener_) listener_->conversionFinished(this);
}
