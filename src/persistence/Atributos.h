#pragma once
// The two annotations of the entity classes, kept as flags on each property descriptor: the key
// property of an entity, and a property that is not a column of the entity's table.
#include <cstdint>

namespace orbelo {

enum Atributo : uint8_t {
    SemAtributo = 0,
    // Marks the key property of an entity (exactly one per entity).
    ChavePrimariaAttribute = 1,
    // Marks a property that is not a column of the entity's table (left out of loads by key).
    NaoMapeadoAttribute = 2,
};

}  // namespace orbelo
