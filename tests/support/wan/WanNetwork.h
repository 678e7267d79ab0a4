#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quenza::test {

// A small wide-area network of test hosts made of Linux network namespaces: one server host and N
// workstation hosts, each with one link (a veth pair) to a switch that lives in a namespace of its
// own, so nothing of it touches this machine's own network. Each link can be delayed (a vde_switch
// hub and a wirefilter between the host and the switch: this kernel has no netem), lose a share of
// its packets, or be cut (nftables on the switch). Names carry this process's id and a random part,
// so that concurrent runs never meet; the addresses (10.218.0.0/16) exist only inside these
// namespaces. Everything made is removed by the destructor, also after a failed test.
class WanNetwork final {
public:
    struct Options {
        int workstations = 1;
        int delayMs = 0;            // one way, on each workstation's link: the round trip is twice this
        int jitterMs = 0;           // spread of that delay
        int directWorkstations = 0; // the first ones have no delay (a baseline in the same run)
    };

    // Why this machine cannot make the network (not root, a tool missing, namespaces refused), or
    // empty when it can. Checked once per process.
    static QString unavailableReason(bool withDelay);

    // Builds the network; throws std::runtime_error with the failing command's output.
    explicit WanNetwork(const Options &options);
    ~WanNetwork();

    static constexpr int ServerHost = -1;
    // The namespace of a host (ServerHost or a workstation's index from 0) and its address.
    QString hostName(int host) const;
    QString address(int host) const;
    int workstationCount() const { return int(m_workstations); }

    // Faults of a workstation's link, set on the switch; each replaces the one before.
    void cut(int workstation);                  // nothing passes, either way
    void lose(int workstation, double percent); // each packet is dropped with this chance
    void mend(int workstation);                 // the link works again
    void cutServer();                           // the server host's own link
    void mendServer();

    // The command line that runs `arguments` inside a host.
    QStringList inHost(int host, const QStringList &arguments) const;

    WanNetwork(const WanNetwork &) = delete;
    WanNetwork &operator=(const WanNetwork &) = delete;

private:
    QString linkName(int host) const;
    void setFault(int host, const QString &rule);
    void build(const Options &options);
    void removeAll() noexcept;

    QString m_prefix;
    QString m_folder; // sockets and logs of the delaying switches
    qsizetype m_workstations = 0;
    QStringList m_namespaces; // made so far, the switch first
};

// Moves the calling thread into a host's network namespace for the guard's lifetime: every socket
// the thread opens meanwhile (a RemoteProxy's connection) goes out over that host's link.
class InHost final {
public:
    InHost(const WanNetwork &network, int host);
    ~InHost();
    InHost(const InHost &) = delete;
    InHost &operator=(const InHost &) = delete;

private:
    int m_home = -1;
};

} // namespace quenza::test
