#pragma once
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/assets/FieldBinder.h"
#include "platform/assets/MethodBinder.h"

namespace rh {

// Every component class the data files may name: its factory, its fields, its operations and
// its base classes. A class declares its fields with `static void Fields(FieldBinder<T>&)` and
// its operations with `static void Methods(MethodBinder<T>&)`, both optional, each only its
// own. The direct base is named at registration, `Register<BoxCollider, Collider>("BoxCollider")`,
// and must be registered before: it lends its fields and operations (the class's own win) and
// its own bases. A base the files never name (an abstract one) is registered with `RegisterBase`.
class ComponentRegistry {
public:
    using FieldSetter = std::function<void(Behaviour&, const nlohmann::json&, BindContext&)>;

    struct Entry {
        explicit Entry(std::type_index t) : type(t) {}
        std::string name;
        std::type_index type;
        std::function<std::unique_ptr<Behaviour>()> make;  // empty for a base the files never name
        std::function<bool(const Behaviour&)> isInstance;  // the object is of this class or below
        std::map<std::string, FieldSetter> fields;
        std::map<std::string, Operation> operations;
        std::vector<std::type_index> bases;

        // Sets each field of `values`; throws BindError naming the field.
        void Bind(Behaviour& c, const nlohmann::json& values, BindContext& ctx) const;
        void BindField(Behaviour& c, const std::string& field, const nlohmann::json& value,
                       BindContext& ctx) const;
        const Operation* FindOperation(const std::string& op) const;
        bool IsA(std::type_index base) const;
        template <class B>
        bool IsA() const {
            return IsA(std::type_index(typeid(B)));
        }
    };

    template <class T, class... Bases>
    void Register(const std::string& name) {
        Entry e = Describe<T, Bases...>(name);
        e.make = [] { return MakeComponent<T>(); };
        Add(std::move(e));
    }
    template <class T, class... Bases>
    void RegisterBase(const std::string& name) {
        AddBase(Describe<T, Bases...>(name));
    }

    const Entry* Find(const std::string& name) const;
    // Every entry, the named classes and the bases the files never name.
    std::vector<const Entry*> All() const;
    const Entry* EntryOf(const Behaviour& c) const;
    // The registered name of a component's class, or its C++ name.
    std::string NameOf(const Behaviour& c) const;
    size_t size() const { return entries_.size(); }

private:
    template <class T, class... Bases>
    Entry Describe(const std::string& name) const {
        static_assert((std::is_base_of_v<Bases, T> && ...), "a base must be a base class");
        Entry e{std::type_index(typeid(T))};
        e.name = name;
        e.isInstance = [](const Behaviour& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        (Inherit(e, std::type_index(typeid(Bases))), ...);
        AddFields<T>(e);
        AddOperations<T>(e);
        return e;
    }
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
    void AddBase(Entry e);
    const Entry* EntryOfType(std::type_index type) const;

    std::map<std::string, Entry> entries_;
    std::map<std::type_index, Entry> bases_;  // registered with RegisterBase
    std::map<std::type_index, std::string> names_;
};

}  // namespace rh
