/*
 * Takes the Unicode message of the program's own errors, else decodes what().
 */
#include "support/u_exceptions.h"

QString ErrorMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}
