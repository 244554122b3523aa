/*
 * Supplies an empty implementation: onClose is dropped and never called.
 */
#include "app/u_close_request.h"

struct TCloseRequests::TImpl
{
};

TCloseRequests::TCloseRequests(const QString &, std::function<void()>) {}

TCloseRequests::~TCloseRequests() = default;
