#include "Base/BDependentProvider.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

// The library leaves the message's type to its users.
struct BDependentProviderMessage {
    int code;
};

namespace bdependentprovider_test {

namespace {

// Names by address: a departing object is past its own destructor when the others are told, so
// its name is looked up, never read from it.
std::map<const BDependentProvider*, std::string> gNames;

std::string NameOf(const BDependentProvider* p)
{
    return gNames[p];
}

// Records the callbacks it receives (by name) into a shared log.
class Node : public BDependentProvider {
public:
    Node(const char* name, std::string* log) : name_(name), log_(log) { gNames[this] = name; }
    ~Node() override { *log_ += "~" + name_ + " "; }
    void DeletingProvider(BDependentProvider* p) override
    {
        *log_ += name_ + ".DeletingProvider(" + NameOf(p) + ") ";
        BDependentProvider::DeletingProvider(p);
    }
    void DeletingDependent(BDependentProvider* d) override
    {
        *log_ += name_ + ".DeletingDependent(" + NameOf(d) + ") ";
        BDependentProvider::DeletingDependent(d);
    }
    void ProcessProviderMessage(BDependentProvider*, BDependentProviderMessage&) override
    {
        *log_ += name_ + ".Message ";
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string* log_;
};

int Count(BDynamicArray<BDependentProvider*>* list)
{
    return list ? list->Count() : 0;
}

TEST(BDependentProvider, AddDependentLinksBothWaysOnce)
{
    std::string log;
    Node p("p", &log), d("d", &log);
    p.AddDependent(&d);
    p.AddDependent(&d);
    p.AddDependent(nullptr);
    EXPECT_EQ(Count(p.Dependents()), 1);
    EXPECT_EQ(Count(d.Providers()), 1);
    EXPECT_EQ(p.Providers(), nullptr);
    p.RemoveDependent(&d);
    EXPECT_EQ(Count(p.Dependents()), 0);
    EXPECT_EQ(Count(d.Providers()), 0);
}

TEST(BDependentProvider, DestroyedProviderCallsDependentsLastToFirst)
{
    std::string log;
    Node a("a", &log), b("b", &log), c("c", &log);
    Node* p = new Node("p", &log);
    for (Node* d : {&a, &b, &c})
        p->AddDependent(d);
    delete p;
    // The base destructor runs after ~Node, so p's own overrides are gone by then.
    EXPECT_EQ(log, "~p c.DeletingProvider(p) b.DeletingProvider(p) a.DeletingProvider(p) ");
    for (Node* d : {&a, &b, &c})
        EXPECT_EQ(Count(d->Providers()), 0) << d->name();
}

TEST(BDependentProvider, DestroyedDependentCallsProvidersLastToFirst)
{
    std::string log;
    Node p("p", &log), q("q", &log);
    Node* d = new Node("d", &log);
    p.AddDependent(d);
    q.AddDependent(d);
    delete d;
    EXPECT_EQ(log, "~d q.DeletingDependent(d) p.DeletingDependent(d) ");
    EXPECT_EQ(Count(p.Dependents()), 0);
    EXPECT_EQ(Count(q.Dependents()), 0);
}

TEST(BDependentProvider, OneSidedProviderLink)
{
    std::string log;
    Node* p = new Node("p", &log);
    Node* self = new Node("x", &log);
    self->AddProvider(p);
    EXPECT_EQ(Count(p->Dependents()), 0);
    delete self;  // p is told, finds nothing on its side, and drops p from x's list
    EXPECT_EQ(log, "~x p.DeletingDependent(x) ");
    log.clear();
    delete p;
    EXPECT_EQ(log, "~p ");

    Node* q = new Node("q", &log);
    Node other("o", &log);
    other.AddProvider(q);
    log.clear();
    delete q;  // q does not know o
    EXPECT_EQ(log, "~q ");
    EXPECT_EQ(Count(other.Providers()), 1);
    other.RemoveProvider(other.Providers()->NthItem(1));
    EXPECT_EQ(Count(other.Providers()), 0);
}

TEST(BDependentProvider, MessagesReachDependentsInOrder)
{
    std::string log;
    Node p("p", &log), a("a", &log), b("b", &log);
    BDependentProviderMessage m{1};
    p.SendMessageToDependents(m);  // no dependents: nothing
    EXPECT_EQ(log, "");
    p.AddDependent(&a);
    p.AddDependent(&b);
    p.Dependents()->Append(nullptr);  // null entries are skipped
    p.SendMessageToDependents(m);
    EXPECT_EQ(log, "a.Message b.Message ");
}

// Destroys itself (when named "b") on a message with code 99.
class Quitter : public BDependentProvider {
public:
    explicit Quitter(std::string* log, const char* name) : log_(log), name_(name) {}
    void ProcessProviderMessage(BDependentProvider*, BDependentProviderMessage& m) override
    {
        *log_ += name_;
        if (m.code == 99 && name_ == "b")
            delete this;
    }

private:
    std::string* log_;
    std::string name_;
};

TEST(BDependentProvider, RemovalDuringSendSkipsTheFollowingDependent)
{
    std::string log;
    BDependentProvider p;
    Quitter a(&log, "a"), c(&log, "c"), d(&log, "d");
    Quitter* b = new Quitter(&log, "b");
    p.AddDependent(&a);
    p.AddDependent(b);
    p.AddDependent(&c);
    p.AddDependent(&d);
    BDependentProviderMessage m{99};
    p.SendMessageToDependents(m);
    EXPECT_EQ(log, "abd");  // c moved into b's place and missed this message
    EXPECT_EQ(Count(p.Dependents()), 3);
}

}  // namespace

}  // namespace bdependentprovider_test
