#pragma once

#include <QString>

// Button codes of the own dialog. Any other integer is accepted too: it shows an empty caption and is
// returned as it is.
enum TMessageButton : int
{
    btOk = 0,
    btOui = 1,
    btNon = 2,
    btAnnuler = 3,
    btRecommencer = 4,
    btIgnorer = 5,
};

// "Ok", "Oui", "Non", "Annuler", "Recommencer", "Ignorer" for the codes 0 to 5; empty for any other.
QString GetButtonCaption(int code);
