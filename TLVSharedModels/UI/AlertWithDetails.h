// What alert() attaches to a view: the view's presenter and the box it shows. Private to this folder.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "TLVSharedModels/Alert.h"
#include "TLVSharedModels/UI/AlertPresentation.h"

namespace TLVSharedModels {

class AlertWithDetails : public QObject {
    Q_OBJECT

public:
    AlertWithDetails(QWidget& view, std::shared_ptr<AlertPresenter> alert, AlertLook look = AlertLook::plain);
    ~AlertWithDetails() override;

    const std::shared_ptr<AlertPresenter>& alert() const { return alert_; }

private:
    void update();
    void present(const AlertDetails& details);
    void dismiss();
    void ended(QMessageBox* box, const std::optional<ButtonAction>& chosen);

    QWidget& view_;
    std::shared_ptr<AlertPresenter> alert_;
    AlertLook look_;
    QPointer<QMessageBox> box_;
};

}  // namespace TLVSharedModels
