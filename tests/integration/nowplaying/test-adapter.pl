#!/usr/bin/perl
# A stand-in for the now-playing adapter, run the way Velmora runs the real one:
#   perl test-adapter.pl FRAMEWORK stream --micros --debounce=30 | send N | seek MICROS
# FRAMEWORK is a directory the test prepares and reads:
#   lines        canned output, written as it stands by every stream run
#   crashes      a count: while above 0, a stream run decrements it and exits 3 after its output
#   invocations  appended by every run: its arguments after FRAMEWORK, tab-separated
#   streams      appended by every stream run: its process id
#   env-PID      written by every stream run: signal mask, ignored signals and open descriptors
use strict;
use warnings;

my ($framework, @args) = @ARGV;
die "no framework directory\n" unless defined $framework && -d $framework;

sub append {
    my ($name, $text) = @_;
    open(my $fh, '>>', "$framework/$name") or die "$name: $!";
    print $fh $text;
    close $fh;
}

append('invocations', join("\t", @args) . "\n");
exit 0 unless @args && $args[0] eq 'stream';

append('streams', "$$\n");

# What the child was given: signal state and descriptors (other than the one listing them).
my %status;
if (open(my $st, '<', '/proc/self/status')) {
    while (<$st>) { $status{$1} = $2 if /^(SigBlk|SigIgn):\s*(\S+)/; }
    close $st;
}
opendir(my $dir, '/proc/self/fd') or die "fd: $!";
my @fds;
for my $fd (sort { $a <=> $b } grep { /^\d+$/ } readdir $dir) {
    my $target = readlink("/proc/self/fd/$fd") // '?';
    push @fds, "$fd=$target" unless $target =~ m{^/proc/\d+/fd$};
}
closedir $dir;
open(my $env, '>', "$framework/env-$$") or die "env: $!";
print $env "SigBlk=$status{SigBlk}\nSigIgn=$status{SigIgn}\nfds=" . join(' ', @fds) . "\n";
close $env;

$| = 1;
if (open(my $lines, '<', "$framework/lines")) {
    local $/;
    print <$lines>;
    close $lines;
}

my $crashes = 0;
if (open(my $fh, '<', "$framework/crashes")) {
    $crashes = <$fh> // 0;
    chomp $crashes;
    close $fh;
}
if ($crashes > 0) {
    open(my $fh, '>', "$framework/crashes") or die "crashes: $!";
    print $fh $crashes - 1;
    close $fh;
    exit 3;
}

sleep 1 while 1;
