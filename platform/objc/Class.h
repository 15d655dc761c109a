// Classes known by name, with the operations they publish, in order.
//
// A class description is constant data: it is laid down by the compiler and linker, never built
// by code that runs before main. Each published class puts a pointer to its description into the
// linker section `brindlo_classes`, which NSClassFromString walks.
#pragma once

#include "objc/NSObject.h"

#include <span>
#include <string_view>
#include <type_traits>

// The implementation of a method, behind a tag that names its (erased) signature, so that a
// method called by name is called only with the arguments it takes.
struct MethodImp {
    const void* signature;
};

template <class Signature>
inline constexpr char signatureTag = 0;

// Object pointers travel as `id`; the implementation checks their class.
template <class T>
struct Erased {
    using type = T;
};
template <class T>
    requires std::is_base_of_v<NSObject, T>
struct Erased<T*> {
    using type = id;
};
template <class T>
using erased_t = typename Erased<T>::type;

template <class Signature>
struct TypedImp;
template <class R, class... A>
struct TypedImp<R(A...)> : MethodImp {
    // Returns NO, and calls nothing, when an argument is not of the class the method takes.
    BOOL (*call)(id self, std::conditional_t<std::is_void_v<R>, std::nullptr_t, R>* result, A... arguments);
};

struct Method {
    const char* selector;  // the selector's exact text, such as "setWebView:"
    const MethodImp* imp;
};

struct ClassDescription {
    const char* name;
    const ClassDescription* superclass;
    std::span<const Method> methods;      // in the order the class declares them
    std::span<const char* const> protocols;
    id (*allocate)();                     // null for classes that cannot be made by name

    BOOL isSubclassOf(const ClassDescription& other) const {
        for (const ClassDescription* c = this; c; c = c->superclass)
            if (c == &other) return YES;
        return NO;
    }
    const Method* methodNamed(std::string_view selector) const {
        for (const ClassDescription* c = this; c; c = c->superclass)
            for (const Method& m : c->methods)
                if (selector == m.selector) return &m;
        return nullptr;
    }
};

// The class published under `name`, or null.
const ClassDescription* NSClassFromString(std::string_view name);

namespace objc_detail {

template <class T>
T argumentAs(erased_t<T> value, BOOL& ok) {
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<NSObject, std::remove_pointer_t<T>>) {
        if (!value) return nullptr;
        T cast = dynamic_cast<T>(value);
        if (!cast) ok = NO;
        return cast;
    } else {
        return value;
    }
}

template <auto member>
struct Publish;

template <class C, class R, class... A, R (C::*member)(A...)>
struct Publish<member> {
    using Result = erased_t<R>;
    using Signature = Result(erased_t<A>...);
    using ResultSlot = std::conditional_t<std::is_void_v<R>, std::nullptr_t, Result>;

    static BOOL call(id self, ResultSlot* result, erased_t<A>... arguments) {
        BOOL ok = YES;
        auto* receiver = dynamic_cast<C*>(self);
        if (!receiver) return NO;
        auto invoke = [&](auto... cast) {
            if (!ok) return;
            if constexpr (std::is_void_v<R>) {
                (receiver->*member)(cast...);
            } else {
                Result value = (receiver->*member)(cast...);
                if (result) *result = value;
            }
        };
        invoke(argumentAs<A>(arguments, ok)...);
        return ok;
    }
    static constexpr TypedImp<Signature> imp{{&signatureTag<Signature>}, &call};
};

}  // namespace objc_detail

// An entry of a method table: `publish<&ViewController::setWebView>("setWebView:")`.
template <auto member>
constexpr Method publish(const char* selector) {
    return Method{selector, &objc_detail::Publish<member>::imp};
}

// Allocation for classes that can be made by name: one reference, not yet initialised.
template <class T>
id allocateObject() {
    return new T();
}

enum class SendResult { sent, unknownSelector, wrongSignature, wrongArgument };

// Sends `selector` to `receiver` by name, as the window layout does.
template <class R, class... A>
SendResult sendMessage(id receiver, std::string_view selector,
                       std::conditional_t<std::is_void_v<R>, std::nullptr_t, R>* result, A... arguments) {
    using Signature = R(A...);
    const Method* method = receiver->objectClass().methodNamed(selector);
    if (!method) return SendResult::unknownSelector;
    if (method->imp->signature != &signatureTag<Signature>) return SendResult::wrongSignature;
    auto* typed = static_cast<const TypedImp<Signature>*>(method->imp);
    return typed->call(receiver, result, arguments...) ? SendResult::sent : SendResult::wrongArgument;
}

#define BRINDLO_CONCAT_(a, b) a##b
#define BRINDLO_CONCAT(a, b) BRINDLO_CONCAT_(a, b)

// Lists a class description for NSClassFromString, as constant data in the class section.
#define PUBLISH_CLASS(description_)                                                               \
    [[gnu::used, gnu::section("brindlo_classes")]] static constinit const ClassDescription* const \
        BRINDLO_CONCAT(publishedClass_, __LINE__) = &(description_)
