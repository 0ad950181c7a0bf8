// The add-metadata sheet as the main window's commands for many clips show it: without a container, so every
// writable key is offered. Each use is a new sheet; the last stays until the next.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class XQVanoGlobalMetadataSheetPort {
public:
    static constexpr int addReturnCode = 1;
    static constexpr int cancelReturnCode = 0;
    // Called once on the main thread with the code the sheet ended with and, for Add, the chosen common key and
    // the value as the key's formatter read it.
    using Completion = std::function<void(int returnCode, const QString& commonKey, const QVariant& value)>;

    virtual ~XQVanoGlobalMetadataSheetPort() = default;
    virtual void beginGlobalMetadataSheet(Completion completion) = 0;
};
