package games;

public interface Scored {
    int PERFECT = 1000;
    Object LOCK = new Object();

    double score(long moves, double bonus);
}
