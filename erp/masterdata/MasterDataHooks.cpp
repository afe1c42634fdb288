/*
 * Gives the core callbacks that look up shop names and states in the shop cache of the login
 * object passed at call time, so they hold no pointer of their own.
 */
#include "erp/masterdata/MasterDataHooks.h"

#include "core/DmGlobal.h"
#include "core/FormMain.h"
#include "erp/masterdata/DmAddressBook.h"

void InstallMasterDataHooks(TDmGlobalHooks& Hooks) {
    Hooks.NodeName = [](TDmGlobal& g, const QString& NodeId) {
        return g.DmNode()->GetAddressBookName(NodeId);
    };
    Hooks.NodeState = [](TDmGlobal& g, const QString& NodeId) {
        return g.DmNode()->GetAddressBookState(NodeId);
    };
    TFormMain::SetNodeFactsProvider([](TDmGlobal& g, const QString& NodeId) {
        TNodeFacts facts;
        // Without a shop id the default facts go back and the cache is not touched.
        if (NodeId.isEmpty()) return facts;
        TDmAddressBook* nodes = g.DmNode();
        facts.Name = nodes->GetAddressBookName(NodeId);
        facts.State = nodes->GetAddressBookState(NodeId);
        return facts;
    });
}
