#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"

namespace rh {

// Every component class the data files may name: its factory, its fields, its operations and
// its base classes. A class declares its fields with `static void Fields(FieldBinder<T>&)` and
// its operations with `static void Methods(MethodBinder<T>&)`, both optional. Bases are named
// at registration, `Register<BoxCollider, Collider>("BoxCollider")`; a registered base lends
// its fields and operations (the class's own win) and its bases.
class ComponentRegistry {
public:
    using FieldSetter = std::function<void(Behaviour&, const nlohmann::json&, BindContext&)>;

    struct Entry {
        explicit Entry(std::type_index t) : type(t) {}
        std::string name;
        std::type_index type;
        std::function<std::unique_ptr<Behaviour>()> make;
        std::map<std::string, FieldSetter> fields;
        std::map<std::string, Operation> operations;
        std::vector<std::type_index> bases;

        // Sets each field of `values`; throws BindError naming the field.
        void Bind(Behaviour& c, const nlohmann::json& values, BindContext& ctx) const;
        const Operation* FindOperation(const std::string& op) const;
        bool IsA(std::type_index base) const;
        template <class B>
        bool IsA() const {
            return IsA(std::type_index(typeid(B)));
        }
    };

    template <class T, class... Bases>
    void Register(const std::string& name) {
        static_assert((std::is_base_of_v<Bases, T> && ...), "a base must be a base class");
        Entry e{std::type_index(typeid(T))};
        e.name = name;
        e.make = [] { return MakeComponent<T>(); };
        (Inherit(e, std::type_index(typeid(Bases))), ...);
        AddFields<T>(e);
        AddOperations<T>(e);
        Add(std::move(e));
    }

    const Entry* Find(const std::string& name) const;
    const Entry* EntryOf(const Behaviour& c) const;
    // The registered name of a component's class, or its C++ name.
    std::string NameOf(const Behaviour& c) const;
    size_t size() const { return entries_.size(); }

private:
    template <class T>
    static void AddFields(Entry& e) {
        FieldBinder<T> binder;
        if constexpr (requires(FieldBinder<T> & f) { T::Fields(f); }) T::Fields(binder);
        for (const auto& entry : binder.setters()) {
            auto setter = entry.second;
            e.fields[entry.first] = [setter](Behaviour& c, const nlohmann::json& j,
                                             BindContext& ctx) {
                setter(static_cast<T&>(c), j, ctx);
            };
        }
    }
    template <class T>
    static void AddOperations(Entry& e) {
        if constexpr (requires(MethodBinder<T> & m) { T::Methods(m); }) {
            MethodBinder<T> binder;
            T::Methods(binder);
            for (auto& [op, operation] : binder.operations()) e.operations[op] = operation;
        }
    }
    void Inherit(Entry& e, std::type_index base) const;
    void Add(Entry e);

    std::map<std::string, Entry> entries_;
    std::map<std::type_index, std::string> names_;
};

}  // namespace rh
