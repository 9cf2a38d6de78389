/*
 * Gives plain function names to a few value casts and conversions, each cast passing straight to
 * its Castable.
 */
#include "quorel/foundations/value_casts.hpp"

namespace quorel {

HintedMessageResult<bool> cast_bool(Value value) {
    return Castable<bool>::cast_from_value(std::move(value));
}

HintedMessageResult<Smart<int64_t>> cast_smart_int(Value value) {
    return Castable<Smart<int64_t>>::cast_from_value(std::move(value));
}

HintedMessageResult<Dictionary> cast_value_to_dictionary(Value value) {
    return Castable<Dictionary>::cast_from_value(std::move(value));
}

HintedMessageResult<int64_t> cast_value_to_integer(Value value) {
    return Castable<int64_t>::cast_from_value(std::move(value));
}

Function function_from_closure(ClosureBody closure) {
    return Function{
        FunctionRepr(Rc<Closure>::make(Closure{CachedHash<ClosureBody>(std::move(closure))})),
        NodeSpan::detached()};
}

DictionaryEntries dict_into_entries(Dictionary dict) {
    if (!dict.map) return {};
    // A shared map is copied, since its other holders still read it. A map with a single holder is
    // emptied by moving its keys and values out, which saves the copy. A null map gives empty
    // entries.
    if (!dict.map.is_unique()) return {dict.map->keys, dict.map->values};
    DictionaryMap& map = dict.map.make_mut();
    return {std::move(map.keys), std::move(map.values)};
}

}  // namespace quorel
