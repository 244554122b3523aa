#pragma once

#include <utility>

// Runs an action when the scope that holds it is left, whichever way: at its end, by a return or by an
// exception. A flag or a counter raised for an operation is put back by the guard made next to it, so
// that no path out of the operation can leave it raised. The action must not raise.
template <typename F> class TScopeGuard
{
public:
    explicit TScopeGuard(F leave) : FLeave(std::move(leave)) {}
    ~TScopeGuard() { FLeave(); }
    TScopeGuard(const TScopeGuard &) = delete;
    TScopeGuard &operator=(const TScopeGuard &) = delete;

private:
    F FLeave;
};
