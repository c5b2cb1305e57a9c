/*
 * Checks each entity's descriptor table once, at construction, and then serves generic code from
 * it. clear and setProperty walk the descriptors and write through their setters, skipping or
 * rejecting read-only properties and values of the wrong type.
 */
#include "persistence/EntityBase.h"

#include "core/Errors.h"
#include "core/Format.h"

namespace orbelo {

EntityInfo::EntityInfo(std::string className, std::string unitName, std::string tableName, std::string fields,
                       std::vector<PropertyInfo> properties, std::vector<std::string> fieldOrder)
    : className_(std::move(className)),
      unitName_(std::move(unitName)),
      tableName_(std::move(tableName)),
      fields_(std::move(fields)),
      properties_(std::move(properties)) {
    // Counts the key properties, and key_ keeps the index of the one found. Any count other than
    // one stops construction.
    size_t keys = 0;
    for (size_t i = 0; i < properties_.size(); ++i) {
        if (properties_[i].isKey()) {
            key_ = i;
            ++keys;
        }
    }
    if (keys != 1) throw Exception(className_ + ": an entity declares exactly one key property");
    // With no explicit order, the data fields are the writable properties in property order, with
    // read-only ones skipped.
    if (fieldOrder.empty()) {
        for (size_t i = 0; i < properties_.size(); ++i)
            if (!properties_[i].isReadOnly()) fieldOrder_.push_back(i);
    } else {
        for (const auto& name : fieldOrder) {
            size_t i = 0;
            while (i < properties_.size() && properties_[i].name != name) ++i;
            // Names match exactly here, unlike in find. A name with no property, or one naming a
            // read-only property, throws.
            if (i == properties_.size() || properties_[i].isReadOnly())
                throw Exception(className_ + ": no field for property " + name);
            fieldOrder_.push_back(i);
        }
    }
}

std::vector<const PropertyInfo*> EntityInfo::dataFields() const {
    std::vector<const PropertyInfo*> out;
    out.reserve(fieldOrder_.size());
    // The pointers point into properties_ and stay valid as long as this EntityInfo lives.
    for (size_t i : fieldOrder_) out.push_back(&properties_[i]);
    return out;
}

const PropertyInfo* EntityInfo::find(std::string_view name) const {
    for (const auto& p : properties_)
        if (SameText(p.name, std::string(name))) return &p;
    return nullptr;
}

void TEntity::clear() {
    for (const auto& p : entityInfo().properties()) {
        // Read-only properties have no setter to call.
        if (p.isReadOnly()) continue;
        switch (p.type) {
            case PropType::Integer:
                p.set(*this, int32_t{0});
                break;
            case PropType::String:
                p.set(*this, std::string());
                break;
            case PropType::Currency:
                p.set(*this, Currency());
                break;
            case PropType::DateTime:
                p.set(*this, TDateTime{0});
                break;
            case PropType::Boolean:
                p.set(*this, false);
                break;
            case PropType::List:
                // For a list, the setter empties the owned list instead of storing a value.
                p.set(*this, std::monostate{});
                break;
        }
    }
}

void TEntity::setProperty(const PropertyInfo& p, const PropValue& value) {
    if (p.isReadOnly()) throw Exception("Property " + p.name + " is read-only");
    // The type is checked first because the setter takes the value with std::get. A mismatch would
    // otherwise surface as that call's own error.
    const bool fits = (p.type == PropType::Integer && std::holds_alternative<int32_t>(value)) ||
                      (p.type == PropType::String && std::holds_alternative<std::string>(value)) ||
                      (p.type == PropType::Currency && std::holds_alternative<Currency>(value)) ||
                      (p.type == PropType::DateTime && std::holds_alternative<TDateTime>(value)) ||
                      (p.type == PropType::Boolean && std::holds_alternative<bool>(value)) ||
                      (p.type == PropType::List && std::holds_alternative<std::monostate>(value));
    if (!fits) throw Exception("Invalid value type for property " + p.name);
    p.set(*this, value);
}

}  // namespace orbelo
