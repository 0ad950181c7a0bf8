// An item of the array controller's tests: a name, and a switch that notifies its changes.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class ArrangedItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit ArrangedItem(QString name, bool enabled = true) : enabled_(enabled) { setObjectName(name); }
    static std::shared_ptr<ArrangedItem> make(const char* name, bool enabled = true) {
        return std::make_shared<ArrangedItem>(QString::fromLatin1(name), enabled);
    }

    bool enabled() const { return enabled_; }
    void setEnabled(bool value) {
        if (value == enabled_) return;
        enabled_ = value;
        emit enabledChanged();
    }

signals:
    void enabledChanged();

private:
    bool enabled_;
};
