#pragma once
// What every entity record shares: the owning list type, and the table of property descriptors that
// each entity declares in declaration order. C++ has no run-time property enumeration, so everything
// generic (the mapper filling a record by column name, the column list of a load by key, clearing a
// record, the generic JSON serialisation) reads that table instead.
//
// A descriptor names the property (the name the mapping and the column lists use), its private field
// (the name the JSON serialisation uses), its type (I, S, C, D, B, L), its attributes (key, not
// mapped) and how to read and write it. Read-only properties (the table name and the column list that
// most entities expose) take their place in the property order but have no field and no setter.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/Currency.h"
#include "core/TDateTime.h"
#include "persistence/Atributos.h"

namespace orbelo {

// An owning list of entities: clearing or destroying the list frees its items.
template <class T>
using TObjectList = std::vector<std::unique_ptr<T>>;

// I = 32-bit integer, S = text, C = currency, D = date-time, B = Boolean, L = owned list of records.
enum class PropType : char {
    Integer = 'I',
    String = 'S',
    Currency = 'C',
    DateTime = 'D',
    Boolean = 'B',
    List = 'L',
};

// One property value. A list property reads as monostate; writing monostate to it empties the list.
using PropValue = std::variant<std::monostate, int32_t, std::string, Currency, TDateTime, bool>;

class TEntity;

struct PropertyInfo {
    std::string name;       // property name, e.g. "Id_produto"
    std::string fieldName;  // private field, e.g. "FId_produto"; empty for a read-only property
    PropType type = PropType::Integer;
    uint8_t attributes = SemAtributo;
    PropValue (*get)(const TEntity&) = nullptr;
    void (*set)(TEntity&, const PropValue&) = nullptr;  // null: read-only

    bool isKey() const { return (attributes & ChavePrimariaAttribute) != 0; }
    bool isNotMapped() const { return (attributes & NaoMapeadoAttribute) != 0; }
    bool isReadOnly() const { return set == nullptr; }
};

// The description of one entity class.
class EntityInfo {
public:
    // fieldOrder: property names in the order the class declares its fields, when that differs from
    // the property order; empty means the property order (read-only properties have no field).
    EntityInfo(std::string className, std::string unitName, std::string tableName, std::string fields,
               std::vector<PropertyInfo> properties, std::vector<std::string> fieldOrder = {});
    EntityInfo(const EntityInfo&) = delete;
    EntityInfo& operator=(const EntityInfo&) = delete;

    const std::string& className() const { return className_; }  // "TProdutos"
    const std::string& unitName() const { return unitName_; }    // "untProdutos"
    const std::string& tableName() const { return tableName_; }  // "PRODUTOS"
    const std::string& fields() const { return fields_; }        // column list text for SELECTs
    // Every property in declaration order, read-only ones included.
    const std::vector<PropertyInfo>& properties() const { return properties_; }
    // The data fields in the order the class declares them (for the generic serialisation).
    std::vector<const PropertyInfo*> dataFields() const;
    const PropertyInfo& key() const { return properties_[key_]; }
    // First property whose name equals `name` without regard to case; null when none.
    const PropertyInfo* find(std::string_view name) const;

private:
    std::string className_;
    std::string unitName_;
    std::string tableName_;
    std::string fields_;
    std::vector<PropertyInfo> properties_;
    std::vector<size_t> fieldOrder_;
    size_t key_ = 0;
};

// Base of every entity record.
class TEntity {
public:
    virtual ~TEntity() = default;
    virtual const EntityInfo& entityInfo() const = 0;
    const std::string& ClassName() const { return entityInfo().className(); }
    // Sets every field to 0, empty text or date-time 0, and empties an owned list.
    void clear();

    PropValue getProperty(const PropertyInfo& p) const { return p.get(*this); }
    // Throws Exception when the property is read-only or the value has the wrong type.
    void setProperty(const PropertyInfo& p, const PropValue& value);

protected:
    TEntity() = default;
    TEntity(const TEntity&) = default;
    TEntity(TEntity&&) = default;
    TEntity& operator=(const TEntity&) = default;
    TEntity& operator=(TEntity&&) = default;
};

// CRTP helper: connects an entity class to its static description `Derived::Info()`.
template <class Derived>
class TEntityOf : public TEntity {
public:
    const EntityInfo& entityInfo() const override { return Derived::Info(); }
};

// ---- building descriptor tables ----------------------------------------------------------------

namespace detail {
template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};

template <class T>
struct IsObjectList : std::false_type {};
template <class T>
struct IsObjectList<TObjectList<T>> : std::true_type {};

template <class T>
constexpr PropType propTypeOf() {
    if constexpr (std::is_same_v<T, int32_t>)
        return PropType::Integer;
    else if constexpr (std::is_same_v<T, std::string>)
        return PropType::String;
    else if constexpr (std::is_same_v<T, Currency>)
        return PropType::Currency;
    else if constexpr (std::is_same_v<T, TDateTime>)
        return PropType::DateTime;
    else if constexpr (std::is_same_v<T, bool>)
        return PropType::Boolean;
    else {
        static_assert(IsObjectList<T>::value,
                      "entity properties are int32_t, std::string, Currency, "
                      "TDateTime, bool or TObjectList");
        return PropType::List;
    }
}
}  // namespace detail

// Descriptor of a writable property held in the data member `Member`; its type follows from the
// member's type. The field name is "F" + name unless given.
template <auto Member>
PropertyInfo Prop(std::string name, uint8_t attributes = SemAtributo, std::string fieldName = {}) {
    using Traits = detail::MemberTraits<decltype(Member)>;
    using C = typename Traits::Class;
    using T = typename Traits::Type;
    PropertyInfo p;
    p.fieldName = fieldName.empty() ? "F" + name : std::move(fieldName);
    p.name = std::move(name);
    p.type = detail::propTypeOf<T>();
    p.attributes = attributes;
    p.get = [](const TEntity& e) -> PropValue {
        if constexpr (detail::IsObjectList<T>::value) {
            return std::monostate{};
        } else {
            return PropValue(static_cast<const C&>(e).*Member);
        }
    };
    p.set = [](TEntity& e, const PropValue& v) {
        if constexpr (detail::IsObjectList<T>::value) {
            (static_cast<C&>(e).*Member).clear();
        } else {
            static_cast<C&>(e).*Member = std::get<T>(v);
        }
    };
    return p;
}

// Descriptor of a read-only text property whose value is the class function `Getter`.
template <std::string (*Getter)()>
PropertyInfo ReadOnlyProp(std::string name) {
    PropertyInfo p;
    p.name = std::move(name);
    p.type = PropType::String;
    p.get = [](const TEntity&) -> PropValue { return Getter(); };
    return p;
}

}  // namespace orbelo

// Inside an entity's Info(): `using Self = TClasse;` then ORBELO_PROP(Nome) or
// ORBELO_PROP(Id_produto, ChavePrimariaAttribute) or ORBELO_PROP(DataNasc, SemAtributo, "FDatanasc").
#define ORBELO_PROP(Member, ...) ::orbelo::Prop<&Self::Member>(#Member __VA_OPT__(, ) __VA_ARGS__)
