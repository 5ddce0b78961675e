#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/assets/FieldBinder.h"

namespace rh {

// Every component class the data files may name, with its factory and its field binder.
class ComponentRegistry {
public:
    struct Entry {
        std::string name;
        std::function<std::unique_ptr<Behaviour>()> make;
        std::function<void(Behaviour&, const nlohmann::json&, BindContext&)> bind;
    };

    template <class T>
    void Register(const std::string& name) {
        auto binder = std::make_shared<FieldBinder<T>>();
        if constexpr (requires(FieldBinder<T>& f) { T::Fields(f); }) T::Fields(*binder);
        Entry e;
        e.name = name;
        e.make = [] { return std::make_unique<T>(); };
        e.bind = [binder](Behaviour& c, const nlohmann::json& fields, BindContext& ctx) {
            T& obj = static_cast<T&>(c);
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                auto s = binder->setters().find(it.key());
                if (s == binder->setters().end())
                    throw BindError("field \"" + it.key() + "\": unknown field");
                try {
                    s->second(obj, it.value(), ctx);
                } catch (const BindError& err) {
                    throw BindError("field \"" + it.key() + "\": " + err.what());
                }
            }
        };
        entries_[name] = std::move(e);
        names_[std::type_index(typeid(T))] = name;
    }

    const Entry* Find(const std::string& name) const;
    // The registered name of a component's class, or its C++ name.
    std::string NameOf(const Behaviour& c) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, Entry> entries_;
    std::map<std::type_index, std::string> names_;
};

}  // namespace rh
