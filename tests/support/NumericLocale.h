// Switches LC_NUMERIC to a locale whose decimal separator is a comma for the lifetime of the object, so
// tests can show that number reading does not follow the process locale. When no such locale is
// installed it compiles de_DE.UTF-8 into a private folder with localedef and points LOCPATH at it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/Process.h"

namespace TestSupport {

class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current ? current : "C";
        previousLocPath_ = qgetenv("LOCPATH");
        hadLocPath_ = qEnvironmentVariableIsSet("LOCPATH");

        if (trySystemLocales()) return;
        generated_ = std::make_unique<QTemporaryDir>();
        if (!generated_->isValid()) return;
        const QString target = generated_->filePath(QStringLiteral("de_DE.UTF-8"));
        // Through posix_spawn, as every child of the tests: Qt's process launcher makes the thread sanitizer
        // lose track of the parent's locks.
        runProcess(QStringLiteral("localedef"), QStringList{"-i", "de_DE", "-f", "UTF-8", target}, 30000);
        if (!QFile::exists(target + "/LC_NUMERIC")) return;
        qputenv("LOCPATH", generated_->path().toLocal8Bit());
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && hasCommaDecimal()) {
            name_ = "de_DE.UTF-8 (generated with localedef)";
        }
    }

    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (hadLocPath_) {
            qputenv("LOCPATH", previousLocPath_);
        } else {
            qunsetenv("LOCPATH");
        }
    }

    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // Empty when no comma-decimal locale could be set.
    const std::string& name() const { return name_; }
    bool active() const { return !name_.empty(); }

private:
    static bool hasCommaDecimal() {
        const std::lconv* conventions = std::localeconv();
        return conventions && conventions->decimal_point && std::string(conventions->decimal_point) == ",";
    }

    bool trySystemLocales() {
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                      "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, candidate) && hasCommaDecimal()) {
                name_ = candidate;
                return true;
            }
        }
        std::setlocale(LC_NUMERIC, previous_.c_str());
        return false;
    }

    std::string previous_;
    QByteArray previousLocPath_;
    bool hadLocPath_ = false;
    std::unique_ptr<QTemporaryDir> generated_;
    std::string name_;
};

}  // namespace TestSupport
