/*
 * Maps button codes to fixed captions; the parameter is an int so that codes outside the enum can
 * be passed, and those give a null, hence empty, string.
 */
#include "ui/u_common_message_buttons.h"

QString GetButtonCaption(int code)
{
    switch (code) {
    case btOk:
        return QStringLiteral("Ok");
    case btOui:
        return QStringLiteral("Oui");
    case btNon:
        return QStringLiteral("Non");
    case btAnnuler:
        return QStringLiteral("Annuler");
    case btRecommencer:
        return QStringLiteral("Recommencer");
    case btIgnorer:
        return QStringLiteral("Ignorer");
    default:
        return QString();
    }
}
