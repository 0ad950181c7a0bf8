// A set of positions in a list, kept in ascending order: what is selected in a list, or where to insert.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <set>

namespace Platform {

// The index a lookup answers when it finds nothing.
inline constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

class IndexSet {
public:
    using const_iterator = std::set<qsizetype>::const_iterator;

    IndexSet() = default;
    IndexSet(std::initializer_list<qsizetype> indexes) : indexes_(indexes) {}
    // first to last, both included; empty when last is below first.
    static IndexSet range(qsizetype first, qsizetype last) {
        IndexSet result;
        for (qsizetype index = first; index <= last; ++index) result.indexes_.insert(result.indexes_.end(), index);
        return result;
    }

    bool isEmpty() const { return indexes_.empty(); }
    qsizetype count() const { return static_cast<qsizetype>(indexes_.size()); }
    bool contains(qsizetype index) const { return indexes_.count(index) != 0; }
    // NotFound when empty.
    qsizetype firstIndex() const { return indexes_.empty() ? NotFound : *indexes_.begin(); }
    qsizetype lastIndex() const { return indexes_.empty() ? NotFound : *indexes_.rbegin(); }

    void insert(qsizetype index) { indexes_.insert(index); }
    void insert(const IndexSet& other) { indexes_.insert(other.begin(), other.end()); }
    void remove(qsizetype index) { indexes_.erase(index); }

    const_iterator begin() const { return indexes_.begin(); }
    const_iterator end() const { return indexes_.end(); }

    bool operator==(const IndexSet&) const = default;

    // "{2, 4, 5}"
    QString toString() const {
        QStringList parts;
        for (const qsizetype index : indexes_) parts << QString::number(index);
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    friend std::ostream& operator<<(std::ostream& stream, const IndexSet& set) {
        return stream << set.toString().toStdString();
    }

private:
    std::set<qsizetype> indexes_;
};

}  // namespace Platform

Q_DECLARE_METATYPE(Platform::IndexSet)
