/*
 * Defines the String constants of the dialog graphs: the property keys for a choice's display text
 * and icon, the braces around acting commands, and the keywords of the child types.
 */
#include "dialog/DlgConstants.h"

const String DlgConstants::strPropertyKeyDisplay("Choice Display Text");
const String DlgConstants::strPropertyKeyIcon("Choice Icon");
const String DlgConstants::strActingCommandBeg("{");
const String DlgConstants::strActingCommandEnd("}");
const String DlgConstants::strKeywordChoice("Choice:");
const String DlgConstants::strKeywordPreChoice("Pre Choice:");
const String DlgConstants::strKeywordPostChoice("Post Choice:");
const String DlgConstants::strKeywordCase("Case:");
const String DlgConstants::strKeywordElement("Element:");
const String DlgConstants::strKeywordChain("Chain:");
