// Blocks: reference-counted callables. Copies of a block share one set of captures, which are
// released when the last copy goes, on whichever thread that happens.
#pragma once

#include "objc/Class.h"
#include "objc/Strong.h"

#include <cstddef>
#include <utility>

class NSBlock : public NSObject {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }
};

template <class Signature>
class Block;

template <class R, class... A>
class Block<R(A...)> {
    struct Body : NSBlock {
        virtual R invoke(A... arguments) = 0;
    };
    template <class F>
    struct Captures final : Body {
        explicit Captures(F&& function) : function(std::move(function)) {}
        R invoke(A... arguments) override { return function(arguments...); }
        F function;
    };

public:
    Block() = default;
    Block(std::nullptr_t) {}
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Block> && std::is_invocable_r_v<R, F&, A...>)
    Block(F function) : body_(Strong<Body>::adopt(new Captures<F>(std::move(function)))) {}

    R operator()(A... arguments) const { return body_->invoke(arguments...); }
    explicit operator bool() const { return static_cast<bool>(body_); }

    // The block as a runtime object, for those that count its references.
    NSObject* object() const { return body_.get(); }

private:
    Strong<Body> body_;
};
